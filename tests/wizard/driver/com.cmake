# Windows: the driver binding's COM backend. The conversions are unit tests; the binding against the
# test driver needs that driver registered first, so scripts/test-windows.sh runs it after
# regsvr32 and it is left out of ctest.
vantrel_add_test(wizard_kassor_variant_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/kassor_variant_test.cpp
  LIBS orvane_driver)
target_include_directories(wizard_kassor_variant_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})

add_executable(wizard_kassor_com_test ${CMAKE_CURRENT_LIST_DIR}/kassor_com_test.cpp)
target_include_directories(wizard_kassor_com_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(wizard_kassor_com_test PRIVATE orvane_driver kkt_emulator_model GTest::gtest GTest::gtest_main)
add_dependencies(wizard_kassor_com_test kassor_test_driver)
