# KestroCameraBridge.node, the Node-API addon, and KestroBridgeLogic, the
# pieces of it that need no JavaScript host (messages, the camera's hardware
# objects, the sink connection, frame samples and their submission, producer
# rules), which the C++ tests link.
include(${PROJECT_SOURCE_DIR}/cmake/NodeAddon.cmake)

add_library(KestroBridgeLogic STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/addon/Messages.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/producer/CameraHardware.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/producer/ConnectionRules.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/producer/SinkConnection.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/producer/ZovaVavoRiveWriterLock.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/producer/FrameSample.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/producer/FrameSubmission.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/producer/ProducerRules.cpp)
target_include_directories(KestroBridgeLogic PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR})
target_link_libraries(KestroBridgeLogic PUBLIC KestroPlatform)
set_target_properties(KestroBridgeLogic PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
kestro_warnings(KestroBridgeLogic)

add_library(KestroCameraBridge MODULE
  ${CMAKE_CURRENT_SOURCE_DIR}/ZovaVavoRiveCameraBridge.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/addon/Values.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/producer/ProducerFunctions.cpp)
target_link_libraries(KestroCameraBridge PRIVATE KestroBridgeLogic)
kestro_node_addon(KestroCameraBridge)
# The platform library is found relative to the addon: in the build's
# platform/ folder, or beside it in a prebuilt package folder.
set_target_properties(KestroCameraBridge PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bridge
  BUILD_RPATH "${KESTRO_ORIGIN}/../platform;${KESTRO_ORIGIN}")
kestro_warnings(KestroCameraBridge)
