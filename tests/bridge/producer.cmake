# The producer path's pieces that need no JavaScript host.
kestro_add_gtest(bridge_producer_tests producer LIBS KestroBridgeLogic)
