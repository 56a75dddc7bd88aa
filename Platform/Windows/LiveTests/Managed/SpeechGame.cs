// The game assembly of the speech live tests: the speech classes live in the engine assembly.
public class SpeechGame {}
