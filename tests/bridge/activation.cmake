# Activation and status decisions. The platform library gives the numeric
# version order that the replacement decision is fed with.
kestro_add_gtest(bridge_activation_tests activation LIBS KestroActivationLogic KestroPlatform)
# The activation globals, the request delegate and the status discovery over
# the platform stand-in, on threads of their own (the thread sanitizer build
# makes this the bridge's race check).
kestro_add_gtest(bridge_activation_platform_tests activation_platform LIBS KestroActivationPlatform KestroPlatform)
