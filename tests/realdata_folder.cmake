# Reports where the tests look for real files, as the test programs decide it:
# MORVU_REALDATA when set, else the shared folder beside the checkout.
if(DEFINED ENV{MORVU_REALDATA} AND NOT "$ENV{MORVU_REALDATA}" STREQUAL "")
  set(dir "$ENV{MORVU_REALDATA}")
else()
  set(dir "${DEFAULT_DIR}")
endif()
if(IS_DIRECTORY "${dir}")
  message("real files found in ${dir}: the tests that read them run")
else()
  message("real files not found: no folder ${dir}, so the tests that read them skip "
          "(set MORVU_REALDATA to the folder that holds them)")
endif()
