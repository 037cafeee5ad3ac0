# Fuzz targets of the ferrolink settings group.
# Run: settings_ini_fuzzer -dict=<source>/fuzz/settings_ini.dict -max_total_time=60
vantrel_add_fuzzer(settings_ini_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/settings_ini_fuzzer.cpp ${CMAKE_CURRENT_SOURCE_DIR}/../proxy/IniFile.cpp
  LIBS common_platform fmt::fmt)
target_include_directories(settings_ini_fuzzer PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../proxy)
