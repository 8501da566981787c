# Draws the benchmark report's chart: throughput of the module's methods and
# of the baselines on each case, in GB/s on a log scale.
# usage: gnuplot -c bench/bench_chart.gp COUNT.dat WALK.dat OUT.png "TITLE"
count = ARG1
walk = ARG2
set terminal pngcairo size 1400,1000 font "DejaVu Sans,10"
set output ARG3
set datafile separator "\t"
set datafile missing "-"
set style data histogram
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set boxwidth 0.9
set logscale y
set grid ytics
set ylabel "GB/s (log scale)"
set key outside right top vertical
set xtics rotate by -20 left noenhanced
set multiplot layout 2,1 title ARG4 noenhanced
set title "Counting fields and the last field, with the baselines on the same buffers"
plot for [i=2:8] count using i:xtic(1) title columnheader(i) noenhanced
set title "Walking 1 MiB of 16-byte fields, one field per call through the host"
set size ratio 0
plot for [i=2:5] walk using i:xtic(1) title columnheader(i) noenhanced
unset multiplot
