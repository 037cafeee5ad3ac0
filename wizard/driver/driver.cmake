# The fiscal driver binding (KassorLib_TLB) and its backend on this platform. Paths are written from
# this file's folder, so that the Windows build can take the binding before the rest of the wizard.
set(kassor_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(orvane_driver STATIC
  ${kassor_dir}/KassorLib_TLB.cpp
  ${kassor_dir}/KassorLib_TLB_${VANTREL_OS}.cpp
)
if(VANTREL_OS STREQUAL "linux")
  # The emulator driver: reaches kkt-emulator over the register link protocol.
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(INIH REQUIRED IMPORTED_TARGET inih)
  target_sources(orvane_driver PRIVATE
    ${kassor_dir}/KassorDriverConfig.cpp
    ${kassor_dir}/KassorEmulatorBackend.cpp
    ${kassor_dir}/KassorEmulatorLinks.cpp
    ${kassor_dir}/KassorStreamLink.cpp
    ${kassor_dir}/KassorTcpLink.cpp
    ${kassor_dir}/KassorSerialLink.cpp
    ${kassor_dir}/KassorComPorts.cpp
  )
  target_link_libraries(orvane_driver PUBLIC common_kktlink PRIVATE common_serial_registry PkgConfig::INIH)
else()
  # The maker's automation object through COM, by member name.
  target_sources(orvane_driver PRIVATE
    ${kassor_dir}/KassorMemberTable.cpp
    ${kassor_dir}/KassorVariant_win32.cpp
    ${kassor_dir}/KassorComBackend_win32.cpp
  )
  target_link_libraries(orvane_driver PUBLIC ole32 oleaut32 uuid advapi32)

  # The emulator driver without this machine's links: the test automation server
  # (tools/kassor-com-server) puts it over a register in its own process.
  add_library(orvane_emulator_driver STATIC ${kassor_dir}/KassorEmulatorBackend.cpp)
  target_link_libraries(orvane_emulator_driver PUBLIC orvane_driver common_kktlink)
endif()
target_include_directories(orvane_driver PUBLIC ${kassor_dir}/..)
target_link_libraries(orvane_driver PUBLIC orvane_core common_platform fmt::fmt)
