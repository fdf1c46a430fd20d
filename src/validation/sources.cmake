kel_core(validation/grammar.cpp validation/settings_checks.cpp)
kel_shell(validation/settings_actions.cpp)
