# The page's core, linked by emscripten from the page's library: its loader
# (core.js) beside the wasm (core.wasm) for the served page, and the loader
# with the wasm inside it (core-one-file.js) for the page in one file.
option(VEL2LIS_WEB_PROFILING "Name the core's functions in the .wasm, for bench/web-profile" OFF)

add_library(vel2lis_page_entry OBJECT src/web/page_entry.cpp)
target_link_libraries(vel2lis_page_entry PUBLIC vel2lis_web)

# The functions the page's script calls, and the runtime's that it uses.
set(VEL2LIS_CORE_EXPORTS
  _v2l_document _v2l_convert _v2l_begin _v2l_step _v2l_file_count _v2l_file_name _v2l_file_data _v2l_file_size
  _v2l_file_kept _v2l_file_complete _v2l_screen _v2l_screen_size _v2l_cause _v2l_release _malloc _free)
list(JOIN VEL2LIS_CORE_EXPORTS "," exports)
set(VEL2LIS_CORE_LINK
  -sMODULARIZE=1 -sEXPORT_NAME=createCore -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=4GB -sINITIAL_MEMORY=16MB
  "-sEXPORTED_FUNCTIONS=${exports}" -sEXPORTED_RUNTIME_METHODS=UTF8ToString,stringToUTF8,lengthBytesUTF8
  -sFILESYSTEM=0 "SHELL:--closure 0")

add_executable(vel2lis-core)
target_link_libraries(vel2lis-core PRIVATE vel2lis_page_entry)
target_link_options(vel2lis-core PRIVATE ${VEL2LIS_CORE_LINK} -sENVIRONMENT=web,worker,node)
set_target_properties(vel2lis-core PROPERTIES OUTPUT_NAME core)
if(VEL2LIS_WEB_PROFILING)
  target_link_options(vel2lis-core PRIVATE --profiling-funcs)
else()
  add_executable(vel2lis-core-one-file)
  target_link_libraries(vel2lis-core-one-file PRIVATE vel2lis_page_entry)
  target_link_options(vel2lis-core-one-file PRIVATE ${VEL2LIS_CORE_LINK} -sENVIRONMENT=web,worker -sSINGLE_FILE=1)
  set_target_properties(vel2lis-core-one-file PROPERTIES OUTPUT_NAME core-one-file)
endif()
