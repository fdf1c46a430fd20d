kel_core(runtime/text.cpp runtime/params.cpp runtime/mask.cpp)
kel_shell(runtime/session.cpp)
