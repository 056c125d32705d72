# the benchmark (later)
