# KestroActivationLogic: the decisions of activation and the status query
# (state machine, replacement, status record, reasons, device match), plain
# C++ without Node-API or platform calls. The messages come from
# KestroBridgeLogic.
add_library(KestroActivationLogic STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/ZovaVavoRiveActivationState.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ZovaVavoRiveActivationReplacement.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ZovaVavoRiveStatusRecord.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/ZovaVavoRiveStatusDeviceMatch.cpp)
target_include_directories(KestroActivationLogic PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR})
target_link_libraries(KestroActivationLogic PUBLIC KestroBridgeLogic)
set_target_properties(KestroActivationLogic PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
kestro_warnings(KestroActivationLogic)
