kel_core(runtime/text.cpp runtime/params.cpp runtime/mask.cpp runtime/path_text.cpp runtime/program_run.cpp
         runtime/argument_mask.cpp runtime/formatted_text.cpp
         runtime/module_load.cpp runtime/program_path.cpp)
kel_shell(runtime/session.cpp)
kel_core(runtime/key_value_lines.cpp runtime/new_file_names.cpp runtime/place_rules.cpp)
kel_shell(runtime/key_value.cpp runtime/file_view.cpp runtime/own_place.cpp runtime/in_place.cpp)
kel_shell(runtime/process_host.cpp)
kel_shell(runtime/os_layer.cpp)
kel_shell(runtime/windows_values.cpp)
