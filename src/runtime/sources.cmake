kel_core(runtime/params.cpp)
kel_shell(runtime/session.cpp runtime/windows_values.cpp runtime/running_account.cpp)
