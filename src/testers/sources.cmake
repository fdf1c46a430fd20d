kel_core(testers/command_line.cpp testers/test_outcome.cpp testers/db_test_rules.cpp testers/mail_test_rules.cpp)
kel_shell(testers/tester_runner.cpp testers/db_connection_test.cpp testers/mail_test.cpp)
kel_core(testers/proxy_list.cpp testers/internet_test_flow.cpp)
kel_shell(testers/proxy_list_system.cpp testers/download_module.cpp testers/internet_test.cpp
          testers/os_layer.cpp)
