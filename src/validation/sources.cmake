kel_core(validation/grammar.cpp validation/settings_checks.cpp)
kel_shell(validation/settings_actions.cpp)
kel_core(validation/account_check.cpp validation/path_checks.cpp validation/url_encoding.cpp
         validation/disk_space.cpp validation/machine_name.cpp)
kel_shell(validation/value_actions.cpp validation/disk_space_action.cpp)
kel_core(validation/console_password.cpp)
kel_shell(validation/console_password_actions.cpp)
