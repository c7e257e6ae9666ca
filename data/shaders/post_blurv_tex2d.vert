// Post chain soft blur, vertical pass.
#version 330 core

in vec2 a_position;
in vec4 a_color;
in vec2 a_textureUV;

out vec4 v_color;
out vec2 v_textureUV;
out vec2 v_direction; // one texel step of the source along the blur

void main()
{
    v_color = a_color;
    v_textureUV = a_textureUV;
    v_direction = vec2(0.0, 1.0);
    gl_Position = vec4(a_position, 0.0, 1.0);
}
