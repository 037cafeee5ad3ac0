# Fuzz targets of the ferrolink socks group.
# Run: socks_negotiation_fuzzer -dict=<source>/fuzz/socks_negotiation.dict -max_total_time=60
vantrel_add_fuzzer(socks_negotiation_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/socks_negotiation_fuzzer.cpp ${CMAKE_CURRENT_SOURCE_DIR}/../proxy/SocksNegotiation.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/../proxy/Utils.IP.cpp
  LIBS common_platform fmt::fmt)
target_include_directories(socks_negotiation_fuzzer PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../proxy)
