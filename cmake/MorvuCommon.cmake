# Project-wide compile settings and the helper that registers a test program.

add_library(morvu_warnings INTERFACE)
target_compile_options(morvu_warnings INTERFACE -Wall -Wextra)

if(MORVU_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(WIN32)
  # The players get self-contained executables: no mingw runtime DLLs beside them.
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()

# One test program is one ctest entry, on both builds: under Wine each entry costs one
# process start, not one per test case.
function(morvu_add_test_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} morvu_gtest_main morvu_warnings)
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "MORVU_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
