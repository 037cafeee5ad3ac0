// The owner of the test programs' precompiled header (see CMakeLists.txt); it compiles nothing else.
