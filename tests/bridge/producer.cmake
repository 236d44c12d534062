# The producer path's pieces that need no JavaScript host.
kestro_add_gtest(bridge_producer_tests producer LIBS KestroBridgeLogic)
# The addon's messages and callback guard; the guard's test compiles against
# the Node-API declarations and records the host's throw.
kestro_add_gtest(bridge_addon_tests addon LIBS KestroBridgeLogic)
if(TARGET bridge_addon_tests)
  target_include_directories(bridge_addon_tests SYSTEM PRIVATE "${KESTRO_NODE_INCLUDE_DIR}")
  target_compile_definitions(bridge_addon_tests PRIVATE NAPI_VERSION=9)
endif()
