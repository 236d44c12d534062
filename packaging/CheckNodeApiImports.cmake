# cmake -DADDON=<KestroCameraBridge.node> -DLIST=<node-api-imports.txt> -DNM=<nm> -P CheckNodeApiImports.cmake
# Fails unless the Node-API symbols the built addon leaves undefined are
# exactly those of the list, so the list the macOS link allows cannot drift
# from what the addon calls.
execute_process(COMMAND "${NM}" -u "${ADDON}" OUTPUT_VARIABLE undefined RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} -u ${ADDON} failed (${result})")
endif()
string(REGEX MATCHALL "[ \t\n](_?(napi|node_api)_[A-Za-z0-9_]+)" found "${undefined}")
set(called "")
foreach(entry IN LISTS found)
  string(STRIP "${entry}" name)
  string(REGEX REPLACE "^_" "" name "${name}")
  list(APPEND called "${name}")
endforeach()
list(REMOVE_DUPLICATES called)

file(STRINGS "${LIST}" listed REGEX "^[^#]")
set(missing ${called})
list(REMOVE_ITEM missing ${listed})
set(unused ${listed})
list(REMOVE_ITEM unused ${called})
if(missing OR unused)
  message(FATAL_ERROR "${LIST} does not match the addon's undefined Node-API symbols:\n"
                      "  called, not listed: ${missing}\n  listed, not called: ${unused}")
endif()
list(LENGTH called count)
message(STATUS "the addon leaves ${count} Node-API symbols undefined, all listed")
