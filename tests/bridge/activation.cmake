# Activation and status decisions. The platform library gives the numeric
# version order that the replacement decision is fed with.
kestro_add_gtest(bridge_activation_tests activation LIBS KestroActivationLogic KestroPlatform)
