kel_core(config_files/result_text.cpp config_files/versions.cpp config_files/mirror_settings.cpp
         config_files/install_params.cpp)
kel_shell(config_files/result_file.cpp config_files/mirror_ini.cpp config_files/setup_ini.cpp
          config_files/install_params_actions.cpp config_files/profile_values.cpp)
