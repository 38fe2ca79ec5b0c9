# What `cmake --install` puts under the prefix: the library with its
# versioned soname, the host, the public C header and a pkg-config file.
install(TARGETS tessal_plugin
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
          NAMELINK_COMPONENT Development)
install(TARGETS tessal RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${TESSAL_SOURCE_ROOT}/include/tessal.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT Development)

# The pkg-config file finds the prefix from its own place, so the tree may
# be installed anywhere (cmake --install --prefix) or moved afterwards.
set(pkgconfig_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR} OR IS_ABSOLUTE ${CMAKE_INSTALL_INCLUDEDIR})
  set(TESSAL_PC_LIBDIR ${CMAKE_INSTALL_FULL_LIBDIR})
  set(TESSAL_PC_INCLUDEDIR ${CMAKE_INSTALL_FULL_INCLUDEDIR})
else()
  file(RELATIVE_PATH up /${pkgconfig_dir} /)
  string(REGEX REPLACE "/$" "" up "${up}")
  set(TESSAL_PC_LIBDIR "\${pcfiledir}/${up}/${CMAKE_INSTALL_LIBDIR}")
  set(TESSAL_PC_INCLUDEDIR "\${pcfiledir}/${up}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${TESSAL_SOURCE_ROOT}/cmake/tessal.pc.in ${CMAKE_BINARY_DIR}/tessal.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/tessal.pc
  DESTINATION ${pkgconfig_dir}
  COMPONENT Development)
