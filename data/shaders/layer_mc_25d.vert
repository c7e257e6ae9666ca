// Main-character layer: atlas sprites in world space, tinted by the vertex colour.
#version 330 core

uniform mat4 MVP;
uniform vec2 u_textureScale;

in vec3 a_position;
in vec4 a_color;
in vec2 a_textureUV;

out vec4 v_color;
out vec2 v_textureUV;

void main()
{
    v_color = a_color;
    v_textureUV = a_textureUV * u_textureScale;
    gl_Position = MVP * vec4(a_position, 1.0);
}
