#   tessal_write_if_changed(<path> <content>)
# Writes <content> to <path> unless the file already holds exactly that, so
# a configure run that changes nothing leaves the file's time alone and
# nothing that depends on it is rebuilt.
function(tessal_write_if_changed path content)
  if(EXISTS ${path})
    file(READ ${path} old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE ${path} "${content}")
endfunction()
