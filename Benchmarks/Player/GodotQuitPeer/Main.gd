# The player benchmarks' peer script: prints its first and last frame with the time in
# microseconds, quits at the last (3, or
# the value of --quit-after=N) and prints when the scene leaves the tree, as the player's scene
# script does.
extends Node

var updates = 0
var quit_after = 3

func _ready():
	for argument in OS.get_cmdline_args():
		if argument.begins_with("--quit-after="):
			quit_after = int(argument.substr(13))

func _process(_delta):
	updates += 1
	if updates == 1 or updates == quit_after:
		print("Update ", updates, " ", OS.get_ticks_usec())
	if updates == quit_after:
		get_tree().quit()

func _exit_tree():
	print("OnDestroy")
