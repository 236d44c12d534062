# Activation and status: their rules, and over the platform stand-in the
# activation globals, the request delegate and the status discovery on
# threads of their own (the thread sanitizer build makes these the bridge's
# race check). The platform library gives the numeric version order that the
# replacement rules are fed with.
kestro_add_gtest(bridge_activation_tests activation LIBS KestroActivationPlatform KestroPlatform)
kestro_add_gtest(bridge_status_tests status LIBS KestroActivationPlatform KestroPlatform)
