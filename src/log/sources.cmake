kel_core(log/log_rules.cpp)
kel_shell(log/log_collection.cpp)
