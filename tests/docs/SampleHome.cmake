# A guide's program runs as its user runs it, with a home and a temporary folder of its own under WORK, made anew.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/home ${WORK}/tmp)
set(ENV{HOME} ${WORK}/home)
set(ENV{XDG_CONFIG_HOME} ${WORK}/home/.config)
set(ENV{TMPDIR} ${WORK}/tmp)
