# Tests of the ferrolink service group: the built program run as real processes.
add_library(service_test_fixture STATIC service_fixture.cpp)
target_compile_definitions(service_test_fixture PUBLIC FERROLINK_BINARY="$<TARGET_FILE:ferrolink>")
target_include_directories(service_test_fixture PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(service_test_fixture PUBLIC common_platform)
add_dependencies(service_test_fixture ferrolink)

foreach(group run install syslog unit)
  vantrel_add_test(service_${group}_test SOURCES service_${group}_test.cpp LIBS service_test_fixture ferrolink_service
    LABEL root)
endforeach()

# The framework's shared part and the systemd unit text, in process.
vantrel_add_test(service_host_test SOURCES service_host_test.cpp LIBS ferrolink_service)
