# Native build: the core, its unit tests (with sanitizers), fuzzers and
# benchmarks.
option(KEL_SANITIZE "Build the core and its tests with ASan and UBSan" ON)

set(KEL_WARNINGS -Wall -Wextra -Wpedantic -Werror=return-type)
set(KEL_SANITIZER_FLAGS)
if(KEL_SANITIZE)
  set(KEL_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
endif()

add_library(kelcore STATIC ${KEL_CORE_SOURCES})
target_include_directories(kelcore PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_options(kelcore PRIVATE ${KEL_WARNINGS} ${KEL_SANITIZER_FLAGS})
target_link_options(kelcore PUBLIC ${KEL_SANITIZER_FLAGS})

find_package(GTest REQUIRED)
include(GoogleTest)
file(GLOB KEL_UNIT_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/*.cpp)
add_executable(kel_unit_tests ${KEL_UNIT_TESTS})
target_compile_options(kel_unit_tests PRIVATE ${KEL_SANITIZER_FLAGS})
target_link_libraries(kel_unit_tests PRIVATE kelcore GTest::gtest)
gtest_discover_tests(kel_unit_tests
  PROPERTIES ENVIRONMENT "LC_ALL=C.UTF-8;ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1")

if(EXISTS ${CMAKE_SOURCE_DIR}/bench/CMakeLists.txt)
  add_subdirectory(bench)
endif()
if(EXISTS ${CMAKE_SOURCE_DIR}/tests/fuzz/CMakeLists.txt AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_subdirectory(tests/fuzz)
endif()
