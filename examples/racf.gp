# Smoothed lag-binned autocorrelation of `quorv -r` against exp(-lag/tau) of an
# Ornstein-Uhlenbeck series; the summary line starts with '#' and is skipped.
# gnuplot -e "data='racf.txt'; tau=10; out='racf.png'" racf.gp
if (!exists("tau")) tau = 10
if (!exists("maxlag")) maxlag = 8 * tau
set terminal pngcairo size 800,500 font ",11"
set output out
set title sprintf("quorv -r of an unevenly sampled Ornstein-Uhlenbeck series, tau = %g", tau)
set xlabel "lag (units of time)"
set ylabel "S(lag)"
set xrange [0:maxlag]
set yrange [-0.2:1.05]
set grid
set xzeroaxis lt -1
set key top right
plot data using 1:2 with points pt 7 ps 0.6 lc rgb "#1f77b4" title "quorv -r", \
     exp(-x/tau) with lines lw 2 lc rgb "#d62728" title sprintf("exact exp(-lag/%g)", tau)
