# Fuzz target of the wizard's network search: the announcement datagram, anyone's bytes.
# Run: announcement_fuzzer -dict=<source>/fuzz/announcement.dict -max_total_time=60
vantrel_add_fuzzer(announcement_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/announcement_fuzzer.cpp ${CMAKE_CURRENT_SOURCE_DIR}/../wizard/engine/Announcement.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/../wizard/engine/untUtils2.cpp
  LIBS common_platform fmt::fmt)
target_include_directories(announcement_fuzzer PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../wizard)
