# KestroActivationLogic: the decisions of activation and the status query
# (state machine, replacement, status record, reasons, device match), plain
# C++ without Node-API or platform calls. The messages come from
# KestroBridgeLogic.
add_library(KestroActivationLogic STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/activation/ActivationRules.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/activation/ReplacementRules.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/status/StatusRules.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/status/DeviceMatchRules.cpp)
target_include_directories(KestroActivationLogic PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/common)
target_link_libraries(KestroActivationLogic PUBLIC KestroBridgeLogic)
set_target_properties(KestroActivationLogic PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
kestro_warnings(KestroActivationLogic)

# KestroActivationPlatform: the activation globals, the request delegate and
# the status discovery, thin over the platform and still without Node-API,
# so the C++ tests can run them on threads of their own.
add_library(KestroActivationPlatform STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/activation/ActivationRequests.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/activation/ZovaVavoRiveSystemExtensionDelegate.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/status/StatusDiscovery.cpp)
target_link_libraries(KestroActivationPlatform PUBLIC KestroActivationLogic)
set_target_properties(KestroActivationPlatform PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
kestro_warnings(KestroActivationPlatform)

# install, uninstall and getStatus join the addon.
if(TARGET KestroCameraBridge)
  target_sources(KestroCameraBridge PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/activation/ActivationFunctions.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/status/StatusFunctions.cpp)
  target_link_libraries(KestroCameraBridge PRIVATE KestroActivationPlatform)
endif()
