# Windows build (mingw-w64 i686): the DLL, the action runner, the fixtures
# and the Wine test suite.
enable_language(RC)
set(KEL_WIN_FLAGS -Wall -Wextra -Werror=return-type -municode -DUNICODE -D_UNICODE
    -DWIN32_LEAN_AND_MEAN -DNOMINMAX -D_WIN32_WINNT=0x0601)
# Self-contained binaries: no libstdc++, libgcc or winpthread DLL beside them.
set(KEL_STATIC_LINK -static -static-libgcc -static-libstdc++)
# The system DLLs the product imports (and the Wine tests, which link its shell).
set(KEL_SYSTEM_LIBS msi advapi32 shell32 shlwapi wininet user32 ole32 version)

set(KEL_WINE_ROOT ${CMAKE_BINARY_DIR}/wine)
configure_file(${CMAKE_SOURCE_DIR}/cmake/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)
set(KEL_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run.sh)

# The code of the shipping DLL (the core and the shell; the Wine tests link
# the same objects). Small: nothing in the DLL throws or unwinds, so it
# carries no unwind tables, and the linker drops functions nothing calls.
# Hardened: a stack guard in every function with an array or a local whose
# address is taken (the guard and its failure routine are the DLL's own,
# src/runtime/stack_guard.cpp). Reproducible: debug information (kept beside
# the DLL, never in it) names the source folder "/kelutil" and the build
# folder "/kelutil/build/win32", wherever they are, and records no command line.
set(KEL_DLL_CODE_FLAGS -fno-exceptions -fno-rtti -fno-threadsafe-statics -Os
    -fno-asynchronous-unwind-tables -ffunction-sections -fdata-sections -fno-ident
    -g -gno-record-gcc-switches
    -ffile-prefix-map=${CMAKE_SOURCE_DIR}=/kelutil -ffile-prefix-map=${CMAKE_BINARY_DIR}=/kelutil/build/win32)
set(KEL_DLL_STACK_PROTECTOR -fstack-protector-strong)
# A DLL built from that code: its entry point seeds the guard first
# (src/runtime/dll_entry.cpp); address-space randomisation with its
# relocations, no-execute data, no SEH handler (the code registers none:
# NO_SEH), no time stamp, and a fixed preferred base (the linker would
# derive one from the output's path).
set(KEL_DLL_LINK_FLAGS ${KEL_STATIC_LINK} -Wl,--enable-stdcall-fixup -Wl,--exclude-all-symbols
    -Wl,--gc-sections -Wl,--dynamicbase -Wl,--nxcompat -Wl,--no-seh -Wl,--no-insert-timestamp
    -Wl,-e,_KelDllEntry@12 -Wl,--image-base,0x6f4c0000)

add_library(kelcore STATIC ${KEL_CORE_SOURCES})
target_include_directories(kelcore PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_options(kelcore PRIVATE ${KEL_WIN_FLAGS} ${KEL_DLL_CODE_FLAGS} ${KEL_DLL_STACK_PROTECTOR})

# The guard and its failure routine, for everything that links the shell;
# the entry point that seeds it, for the DLLs. Neither checks the guard.
add_library(kelguard STATIC ${CMAKE_SOURCE_DIR}/src/runtime/stack_guard.cpp)
add_library(keldllentry OBJECT ${CMAKE_SOURCE_DIR}/src/runtime/dll_entry.cpp)
foreach(target kelguard keldllentry)
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${target} PRIVATE ${KEL_WIN_FLAGS} ${KEL_DLL_CODE_FLAGS} -fno-stack-protector)
endforeach()

# The shell as objects: linked into the DLL, and into the Wine tests that
# call runtime functions directly.
add_library(kelshell OBJECT ${KEL_SHELL_SOURCES})
target_include_directories(kelshell PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_compile_options(kelshell PRIVATE ${KEL_WIN_FLAGS} ${KEL_DLL_CODE_FLAGS} ${KEL_DLL_STACK_PROTECTOR})

# The DLL as linked, with its debug information: build/win32/dll/KelUtil.dll.
add_library(kelutil_linked SHARED $<TARGET_OBJECTS:kelshell> $<TARGET_OBJECTS:keldllentry>
  ${CMAKE_SOURCE_DIR}/src/exports.def ${CMAKE_SOURCE_DIR}/src/version.rc)
set_target_properties(kelutil_linked PROPERTIES PREFIX "" OUTPUT_NAME KelUtil
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/dll)
target_link_options(kelutil_linked PRIVATE ${KEL_DLL_LINK_FLAGS})
target_link_libraries(kelutil_linked PRIVATE kelcore kelguard ${KEL_SYSTEM_LIBS})

# What ships, in bin/: KelUtil.dll stripped, with a debug link to its
# symbols in KelUtil.dll.debug beside it, and signed when the build has a
# signing identity (cmake/signing.cmake). dll/unsigned/KelUtil.dll is the
# same DLL before signing, which two builds of one commit give byte for byte.
set(KEL_DLL ${CMAKE_BINARY_DIR}/bin/KelUtil.dll)
set(KEL_DLL_SYMBOLS ${CMAKE_BINARY_DIR}/bin/KelUtil.dll.debug)
set(KEL_DLL_UNSIGNED ${CMAKE_BINARY_DIR}/dll/unsigned/KelUtil.dll)
include(cmake/signing.cmake)
add_custom_command(OUTPUT ${KEL_DLL_UNSIGNED} ${KEL_DLL_SYMBOLS}
  COMMAND bash ${CMAKE_SOURCE_DIR}/cmake/strip-dll.sh ${CMAKE_OBJCOPY} $<TARGET_FILE:kelutil_linked>
          ${KEL_DLL_UNSIGNED} ${KEL_DLL_SYMBOLS}
  DEPENDS kelutil_linked ${CMAKE_SOURCE_DIR}/cmake/strip-dll.sh
  COMMENT "Stripping KelUtil.dll, its symbols into bin/KelUtil.dll.debug")
add_custom_command(OUTPUT ${KEL_DLL}
  COMMAND bash ${CMAKE_SOURCE_DIR}/packaging/sign.sh ${KEL_SIGN_IDENTITY} ${KEL_DLL_UNSIGNED} ${KEL_DLL}
          "KelUtil ${PROJECT_VERSION}"
  DEPENDS ${KEL_DLL_UNSIGNED} ${KEL_SIGN_IDENTITY} ${KEL_SIGN_FILES} ${CMAKE_SOURCE_DIR}/packaging/sign.sh
  COMMENT "KelUtil.dll into bin/")
add_custom_target(KelUtil ALL DEPENDS ${KEL_DLL} ${KEL_DLL_SYMBOLS})

# The fragment (in its v3 and v4 forms) and the sample as they ship, in
# build/win32/packaging/: the version stamped into their headers (the
# sources say @KEL_VERSION@).
foreach(wxs packaging/KelUtil.wxs packaging/KelUtil.v4.wxs packaging/sample/KelUtilSample.wxs)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${wxs})
  file(READ ${CMAKE_SOURCE_DIR}/${wxs} text)
  string(REPLACE "@KEL_VERSION@" "${PROJECT_VERSION}" text "${text}")
  set(written "")
  if(EXISTS ${CMAKE_BINARY_DIR}/${wxs})
    file(READ ${CMAKE_BINARY_DIR}/${wxs} written)
  endif()
  if(NOT written STREQUAL text)
    file(WRITE ${CMAKE_BINARY_DIR}/${wxs} "${text}")
  endif()
endforeach()

# The harness that opens an installer session and calls actions: shared by
# the action runner and the Wine tests.
add_library(kelharness STATIC ${CMAKE_SOURCE_DIR}/tools/harness/harness.cpp)
target_include_directories(kelharness PUBLIC ${CMAKE_SOURCE_DIR}/tools/harness ${CMAKE_SOURCE_DIR}/src)
target_compile_options(kelharness PRIVATE ${KEL_WIN_FLAGS})
target_link_libraries(kelharness PUBLIC msi ole32 advapi32 version)

add_executable(kelrun ${CMAKE_SOURCE_DIR}/tools/kelrun/kelrun.cpp)
set_target_properties(kelrun PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
target_compile_options(kelrun PRIVATE ${KEL_WIN_FLAGS})
target_link_options(kelrun PRIVATE ${KEL_STATIC_LINK} -municode)
target_link_libraries(kelrun PRIVATE kelharness)

# Stand-ins for the product's external programs.
add_subdirectory(tests/fixtures)

# GoogleTest, cross-built from Debian's source package.
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# The Wine suite: one test program per file of tests/wine; each runs
# under Wine as one ctest test in each kind of Windows (KEL_WINEARCH picks
# the prefix of wine-run.sh), labelled with its kind: "ctest -L win32" runs
# the 32-bit one. The files whose tests create, start or delete services
# (KEL_SERVICE_TESTS), and those that set the prefix's system proxy
# (KEL_PROXY_TESTS, as the road package test does too), share a lock per
# prefix with the package tests, so that two programs never race for one
# service name or one proxy setting.
# The slowest Wine test takes well under a minute; a slow machine gets twice that.
set(KEL_TEST_TIMEOUT 120)
set(KEL_WINE_KINDS win64 win32)
foreach(kind ${KEL_WINE_KINDS})
  add_test(NAME wine_prefix.${kind} COMMAND ${KEL_WINE_RUN} --init)
  set_tests_properties(wine_prefix.${kind} PROPERTIES FIXTURES_SETUP wine_${kind} LABELS ${kind}
    ENVIRONMENT KEL_WINEARCH=${kind})
endforeach()
file(GLOB KEL_WINE_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/wine/*_test.cpp)
set(KEL_SERVICE_TESTS main_service_test services_test test_db_connection_test secret_canary_test)
set(KEL_PROXY_TESTS internet_connection_test)
set(KEL_LOCKED_TESTS ${KEL_SERVICE_TESTS} ${KEL_PROXY_TESTS})
foreach(name ${KEL_LOCKED_TESTS})
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/tests/wine/${name}.cpp)
    message(FATAL_ERROR "the lock list names tests/wine/${name}.cpp, which does not exist")
  endif()
endforeach()
file(GLOB KEL_WINE_SUPPORT CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/wine/support/*.cpp)
add_library(kelwinesupport STATIC ${KEL_WINE_SUPPORT} ${CMAKE_SOURCE_DIR}/tests/wine/main.cpp)
target_include_directories(kelwinesupport PUBLIC ${CMAKE_SOURCE_DIR}/tests/wine ${CMAKE_SOURCE_DIR}/src)
target_compile_options(kelwinesupport PRIVATE ${KEL_WIN_FLAGS})
target_link_libraries(kelwinesupport PUBLIC kelharness gtest)
target_compile_definitions(kelwinesupport PUBLIC
  KEL_BIN_DIR=L"${CMAKE_BINARY_DIR}/bin" KEL_SOURCE_DIR=L"${CMAKE_SOURCE_DIR}")
foreach(test_file ${KEL_WINE_TESTS})
  get_filename_component(test_name ${test_file} NAME_WE)
  add_executable(wine_${test_name} ${test_file})
  set_target_properties(wine_${test_name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  target_compile_options(wine_${test_name} PRIVATE ${KEL_WIN_FLAGS})
  target_link_options(wine_${test_name} PRIVATE ${KEL_STATIC_LINK} -municode)
  target_link_libraries(wine_${test_name} PRIVATE kelwinesupport kelshell kelcore kelguard ${KEL_SYSTEM_LIBS})
  add_dependencies(wine_${test_name} KelUtil kel_fixtures)
  foreach(kind ${KEL_WINE_KINDS})
    add_test(NAME wine.${test_name}.${kind} COMMAND wine_${test_name})
    # A Wine program whose server died exits 0 half-way: it passes only when
    # GoogleTest printed its closing line, and wine-run.sh reports any other
    # exit code in words that fail it too.
    set_tests_properties(wine.${test_name}.${kind} PROPERTIES FIXTURES_REQUIRED wine_${kind}
      TIMEOUT ${KEL_TEST_TIMEOUT} LABELS ${kind}
      PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] [0-9]+ tests?\\."
      FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\];wine-run: exit code [0-9]+"
      ENVIRONMENT "KEL_WINE_REPORT_EXIT=1;KEL_WINEARCH=${kind}")
    if(test_name IN_LIST KEL_LOCKED_TESTS)
      set_tests_properties(wine.${test_name}.${kind} PROPERTIES RESOURCE_LOCK service_manager_${kind})
    endif()
  endforeach()
endforeach()

# End to end: real packages installed by Wine's msiexec, in each kind. A
# script that does not use lib.sh never starts Wine: it runs once, under
# both labels.
file(GLOB KEL_PACKAGE_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/package/*_test.sh)
foreach(script ${KEL_PACKAGE_TESTS})
  get_filename_component(test_name ${script} NAME_WE)
  file(READ ${script} script_text)
  if(NOT script_text MATCHES "lib\\.sh")
    add_test(NAME package.${test_name} COMMAND bash ${script} ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
    set_tests_properties(package.${test_name} PROPERTIES TIMEOUT ${KEL_TEST_TIMEOUT}
      LABELS "${KEL_WINE_KINDS}")
    continue()
  endif()
  foreach(kind ${KEL_WINE_KINDS})
    add_test(NAME package.${test_name}.${kind}
      COMMAND bash ${script} ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
    set_tests_properties(package.${test_name}.${kind} PROPERTIES FIXTURES_REQUIRED wine_${kind}
      TIMEOUT ${KEL_TEST_TIMEOUT} LABELS ${kind} ENVIRONMENT KEL_WINEARCH=${kind}
      RESOURCE_LOCK service_manager_${kind})
  endforeach()
endforeach()

# Benchmarks of the Windows side, run under Wine by bench/wine_bench.sh.
if(EXISTS ${CMAKE_SOURCE_DIR}/bench/wine/CMakeLists.txt)
  add_subdirectory(bench/wine)
endif()
