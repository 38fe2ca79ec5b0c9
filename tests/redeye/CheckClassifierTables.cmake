# Runs the classifier training tool on its manifest and compares its output
# with the committed tables.
execute_process(
  COMMAND ${TOOL} ${SOURCE}/tools/train_redeye/manifest.txt ${SOURCE}/data/photos ${OUTPUT}
  RESULT_VARIABLE trained ERROR_VARIABLE report)
if(NOT trained EQUAL 0)
  message(FATAL_ERROR "train_redeye failed:\n${report}")
endif()
message(STATUS "${report}")
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${SOURCE}/src/redeye/ClassifierTables.cpp
                RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "${OUTPUT} differs from src/redeye/ClassifierTables.cpp: rebuild the tables with the tool")
endif()
