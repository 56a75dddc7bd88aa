# The quit benchmark's peer script: prints each frame, quits at the third and prints when the
# scene leaves the tree, as the player's scene script does.
extends Node

var updates = 0

func _process(_delta):
	updates += 1
	print("Update ", updates)
	if updates == 3:
		get_tree().quit()

func _exit_tree():
	print("OnDestroy")
