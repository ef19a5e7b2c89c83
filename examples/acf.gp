# Autocorrelation table of `quorv -c` against the exact rho^i of an AR(1) series.
# gnuplot -e "data='acf.txt'; rho=0.9; out='acf.png'" acf.gp
if (!exists("rho")) rho = 0.9
if (!exists("maxlag")) maxlag = 80
set terminal pngcairo size 800,500 font ",11"
set output out
set title sprintf("quorv -c of an AR(1) series, rho = %g", rho)
set xlabel "lag i (records)"
set ylabel "c(i)"
set xrange [0:maxlag]
set yrange [-0.2:1.05]
set grid
set xzeroaxis lt -1
set key top right
plot data using 1:2 with points pt 7 ps 0.6 lc rgb "#1f77b4" title "quorv -c", \
     rho**x with lines lw 2 lc rgb "#d62728" title sprintf("exact %g^i", rho)
