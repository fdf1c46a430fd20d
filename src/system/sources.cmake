kel_core(system/folder_grants.cpp)
kel_shell(system/folder_access.cpp)
