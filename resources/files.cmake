# The resources compiled into the converter, in the order embed.cmake's accessors take them.
set(qm_resource_files qm_menu.txt splash.png splash_band_1.png splash_band_2.png splash_band_3.png
                      splash_band_4.png splash_band_5.png icon.png)
