kel_core(text/text.cpp text/formatted_text.cpp text/mask.cpp)
