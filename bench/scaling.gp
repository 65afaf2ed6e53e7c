# Time per call against n, log-log; data from bench/report.py.
set terminal pngcairo size 1100,600 font ",11"
set output outfile
set logscale xy
set xlabel "n (elements)"
set ylabel "seconds per call"
# The legend outside the plot, clear of the curves.
set key outside right top box
set grid
set format y "10^{%L}"
set format x "%.0f"
set datafile missing "-"
set title "integral: literal evaluation against the library's paths"
plot datafile using 1:2 with linespoints lw 2 title "literal (n^3)", \
     datafile using 1:3 with linespoints lw 2 title "avx2, random", \
     datafile using 1:4 with linespoints lw 2 title "sse2 (baseline), random", \
     datafile using 1:5 with linespoints lw 2 title "portable, random", \
     datafile using 1:6 with linespoints lw 2 dt 2 title "floor (avx2)", \
     datafile using 1:7 with linespoints lw 1 title "avx2, sorted", \
     datafile using 1:8 with linespoints lw 1 title "avx2, 64 distinct", \
     datafile using 1:9 with linespoints lw 1 title "avx2, nonnegative", \
     datafile using 1:10 with linespoints lw 2 title "avx512, random", \
     datafile using 1:11 with linespoints lw 2 dt 2 title "floor (avx512)"
