# Fuzz target of the register link: the frame reader both sides share, the emulated register's
# handling of requests and the driver's of answers.
# Run: kktlink_frame_fuzzer -dict=<source>/fuzz/kktlink_frame.dict -max_total_time=60
vantrel_add_fuzzer(kktlink_frame_fuzzer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/kktlink_frame_fuzzer.cpp ${CMAKE_CURRENT_SOURCE_DIR}/../common/kktlink/LinkProtocol.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/../emulator/RegisterModel.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/../wizard/driver/KassorEmulatorBackend.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/../wizard/driver/KassorStreamLink.cpp
  LIBS orvane_driver kkt_emulator_model common_platform fmt::fmt)
