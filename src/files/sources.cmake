kel_core(files/path_text.cpp files/key_value_lines.cpp files/profile_lines.cpp files/new_file_names.cpp
         files/place_rules.cpp)
kel_shell(files/key_value.cpp files/file_view.cpp files/own_place.cpp files/in_place.cpp files/temp_folder.cpp)
