kel_core(runtime/text.cpp runtime/params.cpp runtime/mask.cpp)
kel_shell(runtime/session.cpp)
kel_core(runtime/key_value_lines.cpp)
kel_shell(runtime/key_value.cpp runtime/file_view.cpp)
