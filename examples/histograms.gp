# The plain (-i) and the weighted (-w) histogram of one set of (value, error)
# pairs; both use the same 40 bins, from the smallest to the largest value.
# gnuplot -e "plain='i.txt'; weighted='w.txt'; out='histograms.png'" histograms.gp
set terminal pngcairo size 800,500 font ",11"
set output out
set title "quorv -i and quorv -w of values with errors from 0.2 to 2"
set xlabel "value"
set ylabel "density"
set grid
set key top right
set style fill transparent solid 0.45 noborder
stats plain using 1 nooutput
width = (STATS_max - STATS_min) / (STATS_records - 1)
plot plain using 1:2:(width) with boxes lc rgb "#1f77b4" title "quorv -i (every value alike)", \
     weighted using 1:2:(width) with boxes lc rgb "#d62728" title "quorv -w (weights 1/error^2)"
