kel_core(system/folder_grants.cpp)
kel_shell(system/folder_access.cpp)
kel_core(system/file_operations_rules.cpp)
kel_shell(system/file_operations.cpp system/file_operations_data_folder.cpp)
