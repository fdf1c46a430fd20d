kel_core(testers/command_line.cpp testers/test_outcome.cpp testers/db_test_rules.cpp testers/mail_test_rules.cpp)
