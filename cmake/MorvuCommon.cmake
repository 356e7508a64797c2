# Project-wide compile settings and the helper that registers a test program.

# Our own code only: GoogleTest built from source and the system's libraries keep
# their own settings. A warning stops the build, so none piles up unnoticed.
add_library(morvu_warnings INTERFACE)
target_compile_options(morvu_warnings INTERFACE -Wall -Wextra -Werror)

# A library or program of ours that does not link morvu_warnings would compile with
# no warnings at all; the check runs once every folder has defined its targets.
function(morvu_check_warnings_linked)
  set(missing "")
  set(dirs "${PROJECT_SOURCE_DIR}")
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
      cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${subdir}" ours)
      if(ours)
        list(APPEND dirs "${subdir}")
      endif()
    endforeach()
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
        get_target_property(libs ${target} LINK_LIBRARIES)
        if(NOT "morvu_warnings" IN_LIST libs)
          cmake_path(RELATIVE_PATH dir BASE_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE where)
          list(APPEND missing "${target} (${where})")
        endif()
      endif()
    endforeach()
  endwhile()
  if(missing)
    list(JOIN missing ", " missing)
    message(FATAL_ERROR "These targets do not link morvu_warnings: ${missing}")
  endif()
endfunction()
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL morvu_check_warnings_linked)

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
